#version 450 core
// The picture as large as it fits into the frame, centred, seen through a view
// that moves in a straight line over the track: x and y shift the view by that
// fraction of the frame, z zooms it by 1 + z.
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 texcoord0;
layout(location = 0) uniform float texture0Width;
layout(location = 1) uniform float texture0Height;
layout(location = 2) uniform float pixelWidth;
layout(location = 3) uniform float pixelHeight;
layout(location = 4) uniform float time_0_1;
layout(location = 5) uniform float startx;
layout(location = 6) uniform float starty;
layout(location = 7) uniform float startz;
layout(location = 8) uniform float endx;
layout(location = 9) uniform float endy;
layout(location = 10) uniform float endz;
layout(location = 2) out vec4 uv;
void main() {
    vec2 frame = vec2(1.0 / pixelWidth, 1.0 / pixelHeight);
    vec2 picture = max(vec2(texture0Width, texture0Height), vec2(1.0));
    float scale = min(frame.x / picture.x, frame.y / picture.y);
    vec2 extent = picture * scale / frame;
    float t = clamp(time_0_1, 0.0, 1.0);
    vec3 view = mix(vec3(startx, starty, startz), vec3(endx, endy, endz), t);
    // The frame spans two units; a view moved down shows the picture higher up.
    vec2 placed = (position.xy * extent - 2.0 * vec2(view.x, -view.y)) * (1.0 + view.z);
    // Half a pixel left and up puts texel centres on pixel centres.
    gl_Position = vec4(placed.x - pixelWidth, placed.y + pixelHeight, 0.5, 1.0);
    uv = texcoord0;
}
