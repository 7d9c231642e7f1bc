#version 450 core
// The rect over the whole frame, its texture coordinates passed on.
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 texcoord0;
layout(location = 2) out vec4 uv;
void main() {
    gl_Position = vec4(position.xy, 0.5, 1.0);
    uv = texcoord0;
}
