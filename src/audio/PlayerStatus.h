#pragma once
// What a player's Status() answers.
namespace PlayerStatus {
constexpr int NothingOpen = -1;  // also while a network open is pending
constexpr int Open = 0;          // opened or stopped, not started
constexpr int Playing = 1;
constexpr int Paused = 2;
}  // namespace PlayerStatus
