// The runtime's mailslot queues, for programs in any language. See ipc/mailslot.h.
#pragma once

#include "platform/export.h"

extern "C" {

/// The queue's key, or -1.
TARV_EXPORT int MSltOpen(int number, const char* name, int create);

/// `text` ends at its first NUL or after `length` bytes. Returns 1 or 0.
TARV_EXPORT int MSltSend(int key, int type, const char* text, int length);

/// `size` is the room in `buffer`, and becomes the length of the terminated text. Returns the type, or -1.
TARV_EXPORT int MSltRecv(int key, int wanted_type, int timeout_ms, char* buffer, int* size);

/// 1, or 0 when this process has no such queue.
TARV_EXPORT int MSltClose(int key);

TARV_EXPORT const char* get_dorvel_version(int field);
}
