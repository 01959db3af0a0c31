// The 4:3 sizes and the scaling rule: with nearest-neighbour scaling output
// pixel (x, y) of W x H shows source pixel (floor(x * SW / W),
// floor(y * SH / H)); smooth scaling averages what it covers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "emulator/render/four_by_three.h"

namespace {

// A source whose every pixel says where it is.
RgbImage Coordinates(int width, int height) {
  RgbImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.Set(
          x, y,
          Rgb{static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>((x >> 8) | ((y >> 8) << 4)),
              static_cast<uint8_t>(y & 0xFF)});
    }
  }
  return image;
}

struct ScaleCase {
  ImageSize source;
  ImageSize output;
};

class NearestScaling : public testing::TestWithParam<ScaleCase> {};

TEST_P(NearestScaling, EveryOutputPixelShowsTheSourcePixelTheRulePicks) {
  const ScaleCase c = GetParam();
  const RgbImage out =
      ScaleImage(Coordinates(c.source.width, c.source.height), c.output, Scaling::kNearest);
  ASSERT_EQ(out.width(), c.output.width);
  ASSERT_EQ(out.height(), c.output.height);
  int wrong = 0;
  for (int y = 0; y < c.output.height; ++y) {
    for (int x = 0; x < c.output.width; ++x) {
      const auto sx = static_cast<int>(std::floor(double(x) * c.source.width / c.output.width));
      const auto sy = static_cast<int>(std::floor(double(y) * c.source.height / c.output.height));
      const Rgb p = out.At(x, y);
      if (p.r + 256 * (p.g & 0x0F) != sx || p.b + 256 * (p.g >> 4) != sy) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Outputs at least as large as the source (smaller ones: downscale_test).
INSTANTIATE_TEST_SUITE_P(
    BothModes, NearestScaling,
    testing::Values(ScaleCase{{320, 200}, {960, 720}}, ScaleCase{{320, 200}, {640, 480}},
                    ScaleCase{{320, 200}, {1280, 960}}, ScaleCase{{320, 200}, {800, 600}},
                    ScaleCase{{320, 200}, {320, 240}}, ScaleCase{{720, 400}, {960, 720}},
                    ScaleCase{{720, 400}, {1440, 1080}}, ScaleCase{{720, 400}, {720, 540}}));

TEST(NearestScaling, PixelsOfTheGraphicsModeAre1Point2TimesAsTallAsWide) {
  // At 960x720 each source column is 3 output columns and each source row
  // 3.6 output rows: rows alternate between 4 and 3 (3, 4, 3, 4, 4 ...).
  const RgbImage out = ScaleImage(Coordinates(320, 200), ImageSize{960, 720}, Scaling::kNearest);
  int rows_of_source_row_0 = 0;
  int rows_of_source_row_1 = 0;
  for (int y = 0; y < 720; ++y) {
    rows_of_source_row_0 += out.At(0, y).b == 0;
    rows_of_source_row_1 += out.At(0, y).b == 1;
  }
  EXPECT_EQ(rows_of_source_row_0, 4);
  EXPECT_EQ(rows_of_source_row_1, 4);
  EXPECT_EQ(out.At(2, 0), out.At(0, 0));
  EXPECT_NE(out.At(3, 0), out.At(0, 0));
}

TEST(SmoothScaling, AveragesTheAreaAnOutputPixelCovers) {
  // A 2x2 checkerboard of black and white at half the width and height: gray.
  RgbImage board(8, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x)
      board.Set(x, y, (x + y) % 2 == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
  }
  const RgbImage half = ScaleImage(board, ImageSize{4, 3}, Scaling::kSmooth);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(half.At(x, y), (Rgb{128, 128, 128}));
  }
  // Upscaled, a uniform picture stays uniform and a single column spreads
  // over the output columns it covers.
  RgbImage stripe(4, 3);
  for (int y = 0; y < 3; ++y) stripe.Set(1, y, Rgb{240, 0, 0});
  const RgbImage wide = ScaleImage(stripe, ImageSize{6, 3}, Scaling::kSmooth);
  // Output column 1 covers source [0.667, 1.333): half of it column 1;
  // column 2 covers [1.333, 2): all column 1.
  EXPECT_EQ(wide.At(0, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(wide.At(1, 0), (Rgb{120, 0, 0}));
  EXPECT_EQ(wide.At(2, 0), (Rgb{240, 0, 0}));
  EXPECT_EQ(wide.At(3, 0), (Rgb{0, 0, 0}));
}

struct FitCase {
  ImageSize bounds;
  ImageSize fit;
};

TEST(LargestFourByThree, FitsWithBarsOnTheLongSide) {
  const FitCase cases[] = {{{960, 720}, {960, 720}},
                           {{1000, 600}, {800, 600}},
                           {{1280, 1024}, {1280, 960}},
                           {{1920, 1080}, {1440, 1080}},
                           {{961, 722}, {960, 720}},
                           {{4, 3}, {4, 3}},
                           {{3, 3}, {0, 0}},
                           {{1, 1}, {0, 0}},
                           {{0, 0}, {0, 0}},
                           {{3, 7000}, {0, 0}},
                           {{7000, 2}, {0, 0}}};
  for (const FitCase& c : cases) {
    EXPECT_EQ(LargestFourByThree(c.bounds), c.fit) << c.bounds.width << "x" << c.bounds.height;
  }
}

TEST(LargestFourByThree, NeverExceedsItsBoundsAndIsTheLargestThatFits) {
  // Every small size, and sizes up to the largest X window.
  std::vector<ImageSize> bounds;
  for (int w = 0; w <= 40; ++w) {
    for (int h = 0; h <= 40; ++h) bounds.push_back({w, h});
  }
  for (ImageSize big :
       {ImageSize{32767, 32767}, ImageSize{32767, 1}, ImageSize{1, 32767}, ImageSize{32767, 5}}) {
    bounds.push_back(big);
  }
  for (const ImageSize b : bounds) {
    const ImageSize fit = LargestFourByThree(b);
    ASSERT_TRUE(fit.width <= b.width && fit.height <= b.height) << b.width << "x" << b.height;
    ASSERT_EQ(fit.width * 3, fit.height * 4) << b.width << "x" << b.height;
    ASSERT_TRUE(fit.width + 4 > b.width || fit.height + 3 > b.height) << b.width << "x" << b.height;
  }
}

TEST(InitialWindowSize, NineSixtyBySevenTwentyOrTheScaleOrTheLargest320kBy240kThatFits) {
  const struct {
    ImageSize screen;
    int scale;
    ImageSize size;
  } cases[] = {{{1920, 1080}, 0, {960, 720}},  {{1024, 700}, 0, {640, 480}},
               {{800, 600}, 0, {640, 480}},    {{640, 480}, 0, {640, 480}},
               {{300, 200}, 0, {320, 240}},    {{1920, 1080}, 1, {320, 240}},
               {{1920, 1080}, 4, {1280, 960}}, {{1920, 1080}, 5, {1280, 960}},
               {{1280, 1024}, 9, {1280, 960}}, {{3840, 2160}, 9, {2880, 2160}},
               {{300, 200}, 2, {320, 240}},    {{2880, 2160}, 9, {2880, 2160}}};
  for (const auto& c : cases) {
    EXPECT_EQ(InitialWindowSize(c.screen, c.scale), c.size)
        << c.screen.width << "x" << c.screen.height;
  }
}

}  // namespace
