// Small vector, rotation and colour types for transforms and drawing.
#pragma once

#include <cmath>

namespace platform {

struct Vec2 {
    float x = 0, y = 0;
    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    // Exact comparison without tolerance: results that differ by rounding are unequal.
    friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    // Multiplies component by component. Declared only as a friend, it is found through a Vec3
    // argument, so two bare braced lists would not reach it.
    friend Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    friend bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

// Unit quaternion. Euler angles are degrees, applied about Z, then X, then Y (roll, pitch, yaw).
struct Quat {
    // The default is the identity, a rotation by nothing.
    float w = 1, x = 0, y = 0, z = 0;

    static Quat Identity() { return {}; }
    static Quat AxisAngle(Vec3 axis, float degrees);
    static Quat FromEulerDegrees(Vec3 degrees);
    Vec3 ToEulerDegrees() const;
    // The conjugate, which equals the inverse only at unit length; Rotate relies on this.
    Quat Inverse() const { return {w, -x, -y, -z}; }
    Vec3 Rotate(Vec3 v) const;
    // Not commutative: a * b turns by b first, then by a.
    friend Quat operator*(Quat a, Quat b);
};

// Defaults to 1 in all four channels, so a colour left unset is opaque white.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color p, Color q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; }
};

}  // namespace platform
