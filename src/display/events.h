// The events of the display server. A class 4 message is one event in a fixed binary form per kind; a class 10 message
// (an extended event) is a head followed by typed attributes, which travel with the queued event as its payload.
//
// Class 4 body after the marker and the class: kind u16, process u32, and by kind (i16 is widened with its sign, u16
// with zeros):
//
//   1, 2, 14 button presses         object u32, i16, i16, u32, u32, i16, i16   w1 to w6
//   3 motionNotify                  object u32, i16, i16, u32, i16, i16        w1 to w5
//   4 keyPress                      object u32, key u32, i16                   w1 key, w4; w2 w3 w5 w6 are 0
//   5, 6 window moved, resized      object u32, four i16                       w1 to w4
//   7, 31 menu and tab select       object u32, u16                            w1
//   8, 12, 16, 30                   object u32
//   9, 21 scrollbar and slider      object u32, u16, u32                       w1, w2
//   10, 11 enter and leave          object u32, four i16                       w1 and w2 keep the second pair
//   17, 25, 26 buttons              object u32, three u16                      w1 to w3
//   20 changeFocus                  object u32, u32                            w1
//   23, 33 list box, tree           object u32, u32, u32, i16                  w1, w2, w3 the 16-bit value
//   27, 32 ole and help             object u32, four u32                       w1 to w4
//   28 termination                  object u32, u32, u32                       w1, w2
//   29 gridEvent                    object u32, eight u32, i16, i16            w1 to w8, w9 selected and reason
//
// Any other kind has no body that could be read: it is reported, and the reader looks for the next marker.
//
// Class 10 body: kind u16, process u32, object u32, attribute count u32, the attributes (codec.h).
#pragma once

#include <cstdint>

#include "display/codec.h"
#include "vm/events/event.h"

namespace tarv {

// In DsEvent, `receiver` is the process id of the message; data[0] is the object and data[1] to data[9] are w1 to w9.
// Where a word holds 16-bit values, the first is its low half.

/// A class 4 body. False when the kind has no layout: the record keeps kind and process only.
bool DsReadEvent(DsEvent& event);
/// A class 10 body. False when the rest of the message could not be read (codec.h).
bool DsReadExtEvent(DsEvent& event, DsAttributeList& list);
/// The key of a key press, from one UTF-16 unit to an internal character; 0 after a report when that fails.
void DsConvertUnicodeKey(DsEvent& event);
/// Fills a grid event's words from its attributes.
void ds_grid_event_update(DsEvent& event, const DsAttributeList& list);

/// The attributes of the process's last event: 1 when present; an absent one gives a null pointer and 0; a process
/// without them gives 0 and leaves `out` alone.
int ds_event_attr_value(int32_t pid, int32_t id, DsAttributeValue& out);
int32_t ds_event_attr_size(int32_t pid, int32_t id);

}  // namespace tarv
