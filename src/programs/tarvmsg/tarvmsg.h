#pragma once

// The library through which the product writes to the application event log.

#include <cstdint>

#include "platform/event_log.h"
#include "platform/export.h"

extern "C" {

/// Register and remove the event source. 0, or an error number; the Dll forms always answer 0.
TARV_EXPORT int TarvMsgFillRegistry();
TARV_EXPORT int TarvMsgRemoveRegistry();
TARV_EXPORT int DllRegisterServer();
TARV_EXPORT int DllUnregisterServer();

/// The category of a program or library, by its name in any case; 124 when it has none.
TARV_EXPORT uint16_t TarvMsgFindCategory(const char* program);

/// All reports answer other than 0 when the event was written.
TARV_EXPORT int TarvMsgReportEvent(uint16_t category, tarv::platform::EventType type, const char* text);
TARV_EXPORT int TarvMsgReportEventEx(const uint32_t* user, uint16_t category, tarv::platform::EventType type,
                                     const char* text);

/// These put the environment, the place in the source, the process and the last error in front of the message.
TARV_EXPORT [[gnu::format(printf, 6, 7)]] int TarvMsgReportEventExtra(const char* program, const char* file, int line,
                                                                      uint16_t category, tarv::platform::EventType type,
                                                                      const char* format, ...);
TARV_EXPORT [[gnu::format(printf, 8, 9)]] int TarvMsgReportEventExtraWithEnv(
    const char* environment, const char* directory, const char* program, const char* file, int line, uint16_t category,
    tarv::platform::EventType type, const char* format, ...);

/// The id of this process's user.
TARV_EXPORT const uint32_t* GetCurUserSid();

/// A copy in which every line, the last one too, ends in CR LF. Give it back to CrLfFreeBuffer.
TARV_EXPORT char* Lf2CrLfConvert(const char* text);
TARV_EXPORT void CrLfFreeBuffer(char** buffer);
}
