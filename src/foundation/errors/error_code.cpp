/*
 * Maps error codes to their texts, with the cases generated from the same table as the enum, so
 * both change together.
 */
#include "foundation/errors/error_code.h"

QString errorCodeText(ErrorCode code)
{
    switch (code) {
#define VELMORA_ERROR_CODE_TEXT(name, text) \
    case ErrorCode::name:                   \
        return QStringLiteral(text);
        VELMORA_ERROR_CODES(VELMORA_ERROR_CODE_TEXT)
#undef VELMORA_ERROR_CODE_TEXT
    }
    return {};
}
