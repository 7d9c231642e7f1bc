#version 450 core
// The picture as large as it fits into the frame, keeping its proportions, centred.
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 texcoord0;
layout(location = 0) uniform float texture0Width;
layout(location = 1) uniform float texture0Height;
layout(location = 2) uniform float pixelWidth;
layout(location = 3) uniform float pixelHeight;
layout(location = 2) out vec4 uv;
void main() {
    vec2 frame = vec2(1.0 / pixelWidth, 1.0 / pixelHeight);
    vec2 picture = max(vec2(texture0Width, texture0Height), vec2(1.0));
    float scale = min(frame.x / picture.x, frame.y / picture.y);
    vec2 extent = picture * scale / frame;
    // Half a pixel left and up puts texel centres on pixel centres.
    gl_Position = vec4(position.x * extent.x - pixelWidth, position.y * extent.y + pixelHeight, 0.5, 1.0);
    uv = texcoord0;
}
