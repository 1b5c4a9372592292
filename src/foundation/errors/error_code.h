#pragma once

#include <QString>

// The program's error codes: one row each, named by exchange stage
// (stage 1 = patient-data hand-over, 3 = image information, 4 = image export).
#define VELMORA_ERROR_CODES(X)   \
    X(Stage1ProcessError, "STAGE1_PROCESS_ERROR") \
    X(Stage1BvsError, "STAGE1_BVS_ERROR")         \
    X(Stage1Timeout, "STAGE1_TIMEOUT")            \
    X(Stage3ProcessError, "STAGE3_PROCESS_ERROR") \
    X(Stage3BvsError, "STAGE3_BVS_ERROR")         \
    X(Stage3Timeout, "STAGE3_TIMEOUT")            \
    X(Stage4ProcessError, "STAGE4_PROCESS_ERROR") \
    X(Stage4BvsError, "STAGE4_BVS_ERROR")         \
    X(Stage4Timeout, "STAGE4_TIMEOUT")            \
    X(SidexisNotConfigured, "SIDEXIS_NOT_CONFIGURED") \
    X(SidexisSendError, "SIDEXIS_SEND_ERROR")

enum class ErrorCode {
#define VELMORA_ERROR_CODE_ENUM(name, text) name,
    VELMORA_ERROR_CODES(VELMORA_ERROR_CODE_ENUM)
#undef VELMORA_ERROR_CODE_ENUM
};

/// The code's upper snake case text, as it appears in error texts ("STAGE1_TIMEOUT").
QString errorCodeText(ErrorCode code);
