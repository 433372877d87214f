// The error currency: one error type and one kind enum for the file layer and
// live output alike, and a result that holds a value or an error.
#include "core/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TResult<int> Half(int n) {
  if (n % 2 != 0) return TError(TErrorKind::NotAPattern, std::to_string(n) + " is odd");
  return n / 2;
}

}  // namespace

TEST(Result, HoldsTheValueOrTheError) {
  const TResult<int> even = Half(8);
  ASSERT_TRUE(even.Ok());
  EXPECT_FALSE(even.Error());
  EXPECT_EQ(even.Value(), 4);

  const TResult<int> odd = Half(7);
  ASSERT_FALSE(odd.Ok());
  ASSERT_TRUE(odd.Error());
  EXPECT_EQ(odd.Error()->Kind, TErrorKind::NotAPattern);
  EXPECT_EQ(odd.Error()->Reason, "7 is odd");
  EXPECT_TRUE(odd.Error()->Path.empty());
}

TEST(Result, MovesAValueThatCannotBeCopiedOut) {
  TResult<std::unique_ptr<int>> made = std::make_unique<int>(5);
  ASSERT_TRUE(made.Ok());
  const std::unique_ptr<int> taken = std::move(made).Value();
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, 5);
}

// Both ways the old names were built still give the fields they gave.
TEST(Result, FileAndLiveErrorsBuildAsBefore) {
  const TError file{"pat/heart.dat", TErrorKind::NotWritable, "No space left on device"};
  EXPECT_EQ(file.Path, "pat/heart.dat");
  EXPECT_EQ(file.Kind, TErrorKind::NotWritable);
  EXPECT_EQ(file.Reason, "No space left on device");

  const TError live{TErrorKind::DeviceBusy, "in use by another program"};
  EXPECT_TRUE(live.Path.empty());
  EXPECT_EQ(live.Kind, TErrorKind::DeviceBusy);
  EXPECT_EQ(live.Reason, "in use by another program");

  const TStatus none = std::nullopt;
  const TStatus failed = live;
  EXPECT_FALSE(none);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->Reason, live.Reason);
}
