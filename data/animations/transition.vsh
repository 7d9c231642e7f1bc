#version 450 core
// The whole frame for the two-picture transitions. "frameUv" runs from (0, 0) at the top
// left to (1, 1) at the bottom right; "inputRect" is where a frame lies inside the input
// textures (left, top, width, height as fractions of the whole texture), as the pictures
// are put there: letterboxed in a square target, or filling one of the frame's size.
layout(location = 0) in vec3 position;
layout(location = 0) uniform float pixelWidth;
layout(location = 1) uniform float pixelHeight;
layout(location = 2) uniform float texture0Width;
layout(location = 3) uniform float texture0Height;
layout(location = 4) uniform float texture0DeviceWidth;
layout(location = 5) uniform float texture0DeviceHeight;
layout(location = 2) out vec2 frameUv;
layout(location = 3) flat out vec4 inputRect;
void main() {
    vec2 frame = vec2(1.0 / pixelWidth, 1.0 / pixelHeight);
    vec2 side = max(vec2(texture0Width, texture0Height), vec2(1.0));
    vec2 device = max(vec2(texture0DeviceWidth, texture0DeviceHeight), side);
    float scale = min(side.x / frame.x, side.y / frame.y);
    vec2 size = min(floor(frame * scale + 0.5), side);
    size.y += mod(size.y, 2.0);
    size = min(size, side);
    vec2 corner = floor((side - size) * 0.5 + 0.5);
    inputRect = vec4(corner / device, size / device);
    frameUv = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
    // Half a pixel left and up puts texel centres on pixel centres.
    gl_Position = vec4(position.x - pixelWidth, position.y + pixelHeight, 0.5, 1.0);
}
