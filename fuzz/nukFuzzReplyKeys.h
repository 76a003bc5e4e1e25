#pragma once

#include <array>

namespace nukfuzz {

// The command keys of the replies target, by the number its first byte names:
// every key the data manager's readers know, and one they do not.
constexpr std::array<const char *, 24> kReplyKeys = {"Ping",
                                                     "GetState",
                                                     "GetPositions",
                                                     "GetExerciseInfo",
                                                     "GetSpeedAndHeartbeat",
                                                     "GetEvents",
                                                     "GetPreparations",
                                                     "GetPlayers",
                                                     "GetPlayerPicture",
                                                     "GetPreparedExercises",
                                                     "GetExerciseNames",
                                                     "SetStartExercise",
                                                     "SetStopExercise",
                                                     "SetMarker",
                                                     "SetStartRecording",
                                                     "SetStopRecording",
                                                     "SetEventTimestamp",
                                                     "GetConfig",
                                                     "GetHeatmap",
                                                     "GetPitchEvents",
                                                     "SetPitchEvent",
                                                     "AddPitchEvent",
                                                     "SetFollowTransponders",
                                                     "NoSuchCommand"};

} // namespace nukfuzz
