#version 450 core
// One picture of the turn, seen in perspective as it turns about the frame's vertical
// centre line. "side" 0 is the outgoing picture (flat at the start, edge-on at half
// time), 1 the incoming one (edge-on at half time, flat at the end); the other half of
// the time the picture is not drawn.
layout(location = 0) in vec3 position;
layout(location = 0) uniform float pixelWidth;
layout(location = 1) uniform float pixelHeight;
layout(location = 2) uniform float texture0Width;
layout(location = 5) uniform float texture0Height;
layout(location = 6) uniform float texture0DeviceWidth;
layout(location = 7) uniform float texture0DeviceHeight;
layout(location = 3) uniform float time_0_1;
layout(location = 4) uniform float side;
layout(location = 2) out vec2 frameUv;
layout(location = 3) flat out vec4 inputRect;
const float kQuarterTurn = 1.5707963;
// Distance of the eye from the picture, in half frame widths.
const float kEye = 3.0;
void main() {
    vec2 frame = vec2(1.0 / pixelWidth, 1.0 / pixelHeight);
    vec2 extent = max(vec2(texture0Width, texture0Height), vec2(1.0));
    vec2 device = max(vec2(texture0DeviceWidth, texture0DeviceHeight), extent);
    float scale = min(extent.x / frame.x, extent.y / frame.y);
    vec2 size = min(floor(frame * scale + 0.5), extent);
    size.y += mod(size.y, 2.0);
    size = min(size, extent);
    vec2 corner = floor((extent - size) * 0.5 + 0.5);
    inputRect = vec4(corner / device, size / device);
    frameUv = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);

    float t = clamp(time_0_1, 0.0, 1.0);
    bool incoming = side > 0.5;
    if (incoming ? t < 0.5 : t >= 0.5) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    float angle = incoming ? (t - 1.0) * 2.0 * kQuarterTurn : t * 2.0 * kQuarterTurn;
    float x = position.x * cos(angle);
    float z = position.x * sin(angle);
    // The near edge stays in the picture plane and the far one moves back, so the
    // picture never grows beyond the frame.
    float w = 1.0 + (abs(sin(angle)) - z) / kEye;
    // Half a pixel left and up puts texel centres on pixel centres.
    gl_Position = vec4(x - pixelWidth * w, position.y + pixelHeight * w, 0.5 * w, w);
}
