/*
 * Supplies the arithmetic for points, colours-like tuples and transforms as plain value types,
 * nearly all of it usable in constant expressions. The compound operators do the work on the
 * vectors, and the free operators call them on a copy. Matrices are built by the make functions,
 * chained with the product and applied to points through transformPoint or to full rows through
 * the vec4f product. Nothing here checks indexes or divisors, so callers keep those in range.
 */
#pragma once

#include <cmath>

// Small float vector and matrix types of the engine. Matrices follow the row-vector convention:
// a point is a row on the left of the matrix, so `p * (a * b)` applies `a` first, then `b`.
namespace gx
{
struct vec2f
{
    float x = 0.f;
    float y = 0.f;

    constexpr vec2f() = default;
    constexpr vec2f(float x_, float y_) : x(x_), y(y_) {}

    constexpr vec2f& operator+=(const vec2f& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr vec2f& operator-=(const vec2f& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr vec2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // A zero divisor is not caught: with IEEE floats a nonzero component becomes infinite and 0 /
    // 0 becomes NaN.
    constexpr vec2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
};

// The left operand is taken by value and serves as the working copy, so += changes the copy and
// the caller's vector stays as it was. The other operators with a by-value operand rely on the
// same thing.
constexpr vec2f operator+(vec2f a, const vec2f& b)
{
    return a += b;
}
constexpr vec2f operator-(vec2f a, const vec2f& b)
{
    return a -= b;
}
constexpr vec2f operator-(const vec2f& a)
{
    return vec2f(-a.x, -a.y);
}
// Component by component, not a dot product: (2, 3) * (4, 5) is (8, 15), while dot gives 23.
constexpr vec2f operator*(const vec2f& a, const vec2f& b)
{
    return vec2f(a.x * b.x, a.y * b.y);
}
constexpr vec2f operator/(const vec2f& a, const vec2f& b)
{
    return vec2f(a.x / b.x, a.y / b.y);
}
constexpr vec2f operator*(vec2f a, float s)
{
    return a *= s;
}
constexpr vec2f operator*(float s, vec2f a)
{
    return a *= s;
}
constexpr vec2f operator/(vec2f a, float s)
{
    return a /= s;
}
// Exact comparison without a tolerance: results that differ by one rounding step are unequal, and
// a vector holding NaN is unequal even to itself.
constexpr bool operator==(const vec2f& a, const vec2f& b)
{
    return a.x == b.x && a.y == b.y;
}
constexpr bool operator!=(const vec2f& a, const vec2f& b)
{
    return !(a == b);
}
constexpr float dot(const vec2f& a, const vec2f& b)
{
    return a.x * b.x + a.y * b.y;
}
// The squares are summed in float before the root, so (3, 4) gives 5, but a component of 1e20
// already overflows to infinity.
inline float length(const vec2f& a)
{
    return std::sqrt(dot(a, a));
}

struct vec3f
{
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;

    constexpr vec3f() = default;
    constexpr vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr vec3f(const vec2f& v, float z_) : x(v.x), y(v.y), z(z_) {}

    // Drops z as it is; there is no projection or division.
    constexpr vec2f to_vec2f() const { return vec2f(x, y); }

    constexpr vec3f& operator+=(const vec3f& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr vec3f& operator-=(const vec3f& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr vec3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr vec3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
};

constexpr vec3f operator+(vec3f a, const vec3f& b)
{
    return a += b;
}
constexpr vec3f operator-(vec3f a, const vec3f& b)
{
    return a -= b;
}
constexpr vec3f operator-(const vec3f& a)
{
    return vec3f(-a.x, -a.y, -a.z);
}
constexpr vec3f operator*(const vec3f& a, const vec3f& b)
{
    return vec3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
constexpr vec3f operator/(const vec3f& a, const vec3f& b)
{
    return vec3f(a.x / b.x, a.y / b.y, a.z / b.z);
}
constexpr vec3f operator*(vec3f a, float s)
{
    return a *= s;
}
constexpr vec3f operator*(float s, vec3f a)
{
    return a *= s;
}
constexpr vec3f operator/(vec3f a, float s)
{
    return a /= s;
}
constexpr bool operator==(const vec3f& a, const vec3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
constexpr bool operator!=(const vec3f& a, const vec3f& b)
{
    return !(a == b);
}
constexpr float dot(const vec3f& a, const vec3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order of the operands sets the sign: x axis by y axis gives (0, 0, 1), and swapping them
// gives (0, 0, -1). Parallel vectors give zero, so a result must be tested before it is
// normalised.
constexpr vec3f cross(const vec3f& a, const vec3f& b)
{
    return vec3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float length(const vec3f& a)
{
    return std::sqrt(dot(a, a));
}

struct vec4f
{
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    float w = 0.f;

    constexpr vec4f() = default;
    constexpr vec4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // With w = 1 the matrix product adds the translation row, as a point needs; with w = 0 it
    // leaves the translation out, as a direction needs.
    constexpr vec4f(const vec3f& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    // Discards w without dividing by it, so after a perspective transform the caller must divide
    // first.
    constexpr vec3f to_vec3f() const { return vec3f(x, y, z); }

    constexpr vec4f& operator+=(const vec4f& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        w += o.w;
        return *this;
    }
    constexpr vec4f& operator-=(const vec4f& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        w -= o.w;
        return *this;
    }
    constexpr vec4f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    constexpr vec4f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
};

constexpr vec4f operator+(vec4f a, const vec4f& b)
{
    return a += b;
}
constexpr vec4f operator-(vec4f a, const vec4f& b)
{
    return a -= b;
}
constexpr vec4f operator-(const vec4f& a)
{
    return vec4f(-a.x, -a.y, -a.z, -a.w);
}
constexpr vec4f operator*(const vec4f& a, const vec4f& b)
{
    return vec4f(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}
constexpr vec4f operator/(const vec4f& a, const vec4f& b)
{
    return vec4f(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w);
}
constexpr vec4f operator*(vec4f a, float s)
{
    return a *= s;
}
constexpr vec4f operator*(float s, vec4f a)
{
    return a *= s;
}
constexpr vec4f operator/(vec4f a, float s)
{
    return a /= s;
}
constexpr bool operator==(const vec4f& a, const vec4f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
constexpr bool operator!=(const vec4f& a, const vec4f& b)
{
    return !(a == b);
}
// w counts like the other components, so for points with w = 1 the result is 1 larger than the
// vec3f dot. length includes it too.
constexpr float dot(const vec4f& a, const vec4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float length(const vec4f& a)
{
    return std::sqrt(dot(a, a));
}

// Rotation quaternion, stored x, y, z, w; the four-value constructor takes w first.
struct quatf
{
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    // With x, y and z at zero this makes the default the identity rotation, unlike the vectors,
    // which start at all zeros.
    float w = 1.f;

    constexpr quatf() = default;
    constexpr quatf(float w_, float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(w_) {}
};

// Compares the stored values, not the rotations: q and -q turn a point the same way but are
// unequal here.
constexpr bool operator==(const quatf& a, const quatf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
constexpr bool operator!=(const quatf& a, const quatf& b)
{
    return !(a == b);
}

// Axis-aligned rectangle: minimum corner, then maximum corner.
struct box2f
{
    vec2f minimum;
    vec2f maximum;

    // The default is the single point (0, 0), not an empty box. Growing it to enclose points would
    // keep the origin inside, so start from the first point instead.
    constexpr box2f() = default;
    constexpr box2f(const vec2f& minimum_, const vec2f& maximum_) : minimum(minimum_), maximum(maximum_) {}
};

constexpr bool operator==(const box2f& a, const box2f& b)
{
    return a.minimum == b.minimum && a.maximum == b.maximum;
}
constexpr bool operator!=(const box2f& a, const box2f& b)
{
    return !(a == b);
}

// 4x4 matrix stored row by row: element (row r, column c) is m[r * 4 + c]. The zero-initialised default is
// all zeros; use `identity()` for the unit matrix.
struct mat4f
{
    float m[16] = {};

    // Neither index is checked, and both must be 0 to 3. Element (3, 0) is m[12], the x
    // translation.
    constexpr float& operator()(int row, int column) { return m[row * 4 + column]; }
    constexpr float operator()(int row, int column) const { return m[row * 4 + column]; }

    constexpr vec4f row(int r) const { return vec4f(m[r * 4 + 0], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]); }
    constexpr void setRow(int r, const vec4f& v)
    {
        m[r * 4 + 0] = v.x;
        m[r * 4 + 1] = v.y;
        m[r * 4 + 2] = v.z;
        m[r * 4 + 3] = v.w;
    }

    // Points into the matrix itself: 16 consecutive floats, row after row, valid only while the
    // matrix lives.
    constexpr const float* buff() const { return m; }
    constexpr float* buff() { return m; }

    static constexpr mat4f identity()
    {
        mat4f r;
        // The diagonal: r * 4 + r for r = 0 to 3.
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.f;
        return r;
    }
};

constexpr bool operator==(const mat4f& a, const mat4f& b)
{
    for (int i = 0; i != 16; ++i)
    {
        if (a.m[i] != b.m[i])
        {
            return false;
        }
    }
    return true;
}
constexpr bool operator!=(const mat4f& a, const mat4f& b)
{
    return !(a == b);
}

// a * b: transforming by the product applies a first, then b.
constexpr mat4f operator*(const mat4f& a, const mat4f& b)
{
    // Built apart from the operands, so `a = a * b` still reads unchanged values throughout.
    mat4f r;
    for (int i = 0; i != 4; ++i)
    {
        for (int j = 0; j != 4; ++j)
        {
            float s = 0.f;
            for (int k = 0; k != 4; ++k)
            {
                // Row i of a against column j of b; this order is what makes a act first on a row
                // vector.
                s += a.m[i * 4 + k] * b.m[k * 4 + j];
            }
            r.m[i * 4 + j] = s;
        }
    }
    return r;
}

// Row vector times matrix.
constexpr vec4f operator*(const vec4f& v, const mat4f& a)
{
    // Each result component is v against one column. The last row is weighted by v.w, and the
    // resulting w is returned undivided.
    return vec4f(v.x * a.m[0] + v.y * a.m[4] + v.z * a.m[8] + v.w * a.m[12],
                 v.x * a.m[1] + v.y * a.m[5] + v.z * a.m[9] + v.w * a.m[13],
                 v.x * a.m[2] + v.y * a.m[6] + v.z * a.m[10] + v.w * a.m[14],
                 v.x * a.m[3] + v.y * a.m[7] + v.z * a.m[11] + v.w * a.m[15]);
}

// The point (x, y, 0, 1) transformed; the w column is ignored (affine matrices).
constexpr vec2f transformPoint(const vec2f& p, const mat4f& a)
{
    // Row 2 is absent because z is 0, and m[12] and m[13] are added unscaled because w is 1.
    return vec2f(p.x * a.m[0] + p.y * a.m[4] + a.m[12], p.x * a.m[1] + p.y * a.m[5] + a.m[13]);
}

// The point (x, y, z, 1) transformed; the w column is ignored (affine matrices).
constexpr vec3f transformPoint(const vec3f& p, const mat4f& a)
{
    return vec3f(p.x * a.m[0] + p.y * a.m[4] + p.z * a.m[8] + a.m[12],
                 p.x * a.m[1] + p.y * a.m[5] + p.z * a.m[9] + a.m[13],
                 p.x * a.m[2] + p.y * a.m[6] + p.z * a.m[10] + a.m[14]);
}

// Swaps rows and columns, which turns a row-vector matrix into its column-vector form. The
// translation then sits in the last column, where transformPoint does not read it.
constexpr mat4f transpose(const mat4f& a)
{
    mat4f r;
    for (int i = 0; i != 4; ++i)
    {
        for (int j = 0; j != 4; ++j)
        {
            r.m[j * 4 + i] = a.m[i * 4 + j];
        }
    }
    return r;
}

// The offset goes in the last row, the one a point's w = 1 picks up.
constexpr mat4f makeTranslation(const vec3f& t)
{
    mat4f r = mat4f::identity();
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// Scales about the origin, so the order in a product matters: scale by 2 and then translate by 10
// takes x = 3 to 16, while the reverse order takes it to 26.
constexpr mat4f makeScale(const vec3f& s)
{
    mat4f r = mat4f::identity();
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// Rotation about the z axis by `angle` radians: (1, 0) turns towards (0, 1).
inline mat4f makeRotationZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    mat4f r = mat4f::identity();
    // Row 0 is the image of (1, 0) and row 1 that of (0, 1), so swapping the signs of the two
    // sines would reverse the turn.
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}
} // namespace gx
