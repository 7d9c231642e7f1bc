#version 450 core
// Covers the whole frame, whatever the transforms.
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position.xy, 0.5, 1.0); }
