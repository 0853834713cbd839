// The draw code's 4 x 4 matrix routines.
#include <gtest/gtest.h>

#include "engine/gr/dx9/dx9.h"

using namespace IDx9;

namespace {

// Checks the matrix invert, multiply and transpose routines. Invertible inputs are multiplied by
// their inverse on both sides, and a shared check allows each element of the product a rounding
// error of 1e-5. Inputs with no usable inverse must give exact zeros, and the last test passes one
// array as both source and destination.
void ExpectIdentity(const float m[4][4])
{
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_NEAR(m[i][j], i == j ? 1.0f : 0.0f, 1e-5) << i << "," << j;
}

TEST(Dx9Matrix, InverseUndoesProjectionsAndMirrors)
{
    // A perspective projection times a view mirrored in y (a reflection
    // camera, determinant negative), and a plain rotation with translation.
    const float mirrored[4][4] = {
        {1.5f, 0, 0, 0}, {0, -2.0f, 0, 0}, {0, 0, 1.01f, 1}, {3, 4, -0.5f, 0}};
    const float rigid[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, -6, 7, 1}};
    for (const auto* m : {mirrored, rigid}) {
        float inv[4][4], product[4][4];
        IDxMatrixInvert(m, inv);
        IDxMatrixMultiply(m, inv, product);
        ExpectIdentity(product);
        IDxMatrixMultiply(inv, m, product);
        ExpectIdentity(product);
    }
}

TEST(Dx9Matrix, SingularMatricesGiveZero)
{
    const float flat[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
    // The determinant is 1e-3 cubed times -1, about -1e-9: not zero, yet small enough that the
    // result must be all zeros.
    const float tiny[4][4] = {{1e-3f, 0, 0, 0}, {0, 1e-3f, 0, 0}, {0, 0, 1e-3f, 0}, {0, 0, 0, -1}};
    for (const auto* m : {flat, tiny}) {
        float inv[4][4];
        IDxMatrixInvert(m, inv);
        for (const auto& row : inv)
            for (float v : row)
                EXPECT_EQ(v, 0.0f);
    }
}

TEST(Dx9Matrix, ProductAndTransposeMayWriteTheirInput)
{
    float m[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    const float id[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Copying in place row by row would store 13 over the 4 at m[0][3] before it is read, and
    // m[3][0] would end as 13.
    IDxMatrixTranspose(m, m);
    EXPECT_EQ(m[0][1], 5.0f);
    EXPECT_EQ(m[3][0], 4.0f);
    IDxMatrixMultiply(m, id, m);
    EXPECT_EQ(m[2][3], 15.0f);
    IDxMatrixMultiply(m, m, m);
    EXPECT_EQ(m[0][0], 1 * 1 + 5 * 2 + 9 * 3 + 13 * 4.0f);
}

} // namespace
