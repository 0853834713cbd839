// An independent model of the layer's matrices for the tests: 4 x 4 matrices
// in double precision acting on column vectors, a Gauss-Jordan inverse and
// rotations built from quaternions.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/gr/gr.h"

// Gives the tests a reference in double precision to hold the layer's GrMatrix results against.
// From lifts a GrMatrix into a full 4 x 4 matrix, the product and Inverse combine such matrices,
// and MatNear compares the outcome with what the layer computed. Vectors are columns, so in a * b
// the matrix b acts first. RandomMatrix draws its inputs from the caller's generator, so a fixed
// seed repeats the same matrices.
struct RefMat
{
    // Indexed as [row][column]: the translation sits in column 3, and an affine matrix has (0, 0,
    // 0, 1) as row 3.
    double m[4][4];

    static RefMat Identity()
    {
        RefMat r = {};
        for (unsigned i = 0; i < 4; ++i)
            r.m[i][i] = 1;
        return r;
    }

    static RefMat From(const GrMatrix& g)
    {
        // A GrMatrix supplies only three rows, so the bottom row comes from the identity. The
        // flags are not carried over.
        RefMat r = Identity();
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 4; ++j)
                r.m[i][j] = g.m[i][j];
        return r;
    }

    static RefMat Translation(double x, double y, double z)
    {
        RefMat r = Identity();
        r.m[0][3] = x;
        r.m[1][3] = y;
        r.m[2][3] = z;
        return r;
    }

    static RefMat Scale(double x, double y, double z)
    {
        RefMat r = Identity();
        r.m[0][0] = x;
        r.m[1][1] = y;
        r.m[2][2] = z;
        return r;
    }

    // A right-handed rotation by `angle` about the unit axis, from the
    // quaternion (cos(a/2), sin(a/2) axis).
    static RefMat Rotation(double x, double y, double z, double angle)
    {
        // The axis must have unit length, or the result is no pure rotation. Example: a quarter
        // turn about z gives w = qz = 0.7071, so m[0][1] = -1 and m[1][0] = 1, which takes +x to
        // +y.
        double w = std::cos(angle / 2), s = std::sin(angle / 2);
        double qx = x * s, qy = y * s, qz = z * s;
        RefMat r = Identity();
        r.m[0][0] = 1 - 2 * (qy * qy + qz * qz);
        r.m[0][1] = 2 * (qx * qy - qz * w);
        r.m[0][2] = 2 * (qx * qz + qy * w);
        r.m[1][0] = 2 * (qx * qy + qz * w);
        r.m[1][1] = 1 - 2 * (qx * qx + qz * qz);
        r.m[1][2] = 2 * (qy * qz - qx * w);
        r.m[2][0] = 2 * (qx * qz - qy * w);
        r.m[2][1] = 2 * (qy * qz + qx * w);
        r.m[2][2] = 1 - 2 * (qx * qx + qy * qy);
        return r;
    }

    RefMat operator*(const RefMat& b) const
    {
        // Must start at zero because the loop accumulates into it.
        RefMat r = {};
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j)
                for (unsigned k = 0; k < 4; ++k)
                    r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }

    // Gauss-Jordan elimination with partial pivoting.
    RefMat Inverse() const
    {
        // The left half starts as this matrix and the right half as the identity. The row
        // operations that turn the left half into the identity turn the right half into the
        // inverse.
        double a[4][8];
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 8; ++j)
                a[i][j] = j < 4 ? m[i][j] : (j - 4 == i);
        for (unsigned col = 0; col < 4; ++col) {
            // Only rows from col downwards are candidates, since the rows above already hold the
            // pivots of earlier columns.
            unsigned pivot = col;
            for (unsigned i = col + 1; i < 4; ++i)
                if (std::fabs(a[i][col]) > std::fabs(a[pivot][col]))
                    pivot = i;
            for (unsigned j = 0; j < 8; ++j)
                std::swap(a[col][j], a[pivot][j]);
            // Copied first because the loop overwrites a[col][col] with 1 at j == col. Nothing
            // tests for zero, so the matrix must be invertible.
            double p = a[col][col];
            for (unsigned j = 0; j < 8; ++j)
                a[col][j] /= p;
            for (unsigned i = 0; i < 4; ++i) {
                if (i == col)
                    continue;
                // Copied for the same reason: a[i][col] becomes 0 partway through the loop.
                double f = a[i][col];
                for (unsigned j = 0; j < 8; ++j)
                    a[i][j] -= f * a[col][j];
            }
        }
        RefMat r;
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned j = 0; j < 4; ++j)
                r.m[i][j] = a[i][j + 4];
        return r;
    }

    // Pass w = 1 for a point and w = 0 for a direction, which drops the translation. The array out
    // must not overlap p, because p is read again after out[0] is written.
    void Apply(const double p[3], double w, double out[3]) const
    {
        for (unsigned i = 0; i < 3; ++i)
            out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3] * w;
    }
};

// Relative tolerance on the larger of the values' magnitude and 1.
inline ::testing::AssertionResult MatNear(const GrMatrix& actual, const RefMat& expected,
                                          double tolerance = 1e-4)
{
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned j = 0; j < 4; ++j) {
            double e = expected.m[i][j];
            // With the default tolerance an expected 50 allows an error of 0.005, while an
            // expected 0.01 still allows 0.0001.
            double limit = tolerance * std::max(1.0, std::fabs(e));
            if (std::fabs(actual.m[i][j] - e) > limit)
                return ::testing::AssertionFailure() << "element [" << i << "][" << j << "] is "
                                                     << actual.m[i][j] << ", expected " << e;
        }
    }
    // A GrMatrix has no fourth row to compare, so the model's own must be (0, 0, 0, 1) for the
    // match to mean anything.
    for (unsigned j = 0; j < 4; ++j)
        if (std::fabs(expected.m[3][j] - (j == 3)) > 1e-9)
            return ::testing::AssertionFailure() << "the model is not affine";
    return ::testing::AssertionSuccess();
}

// A deterministic affine matrix with entries in [-2, 2].
inline GrMatrix RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> dist(-2, 2);
    float rows[3][4];
    for (auto& row : rows)
        for (float& v : row)
            v = dist(rng);
    GrMatrix m;
    // Going through the setter gives the matrix flags that follow from its rows.
    GrMatrixSetRows(&m, rows[0], rows[1], rows[2]);
    return m;
}
