#version 450 core
// One half of the frame: the rect squeezed to half the width and moved by "offset".
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 texcoord0;
layout(location = 0) uniform float offset;
layout(location = 2) out vec4 uv;
void main() {
    gl_Position = vec4(position.x * 0.5 + offset, position.y, 0.5, 1.0);
    uv = texcoord0;
}
