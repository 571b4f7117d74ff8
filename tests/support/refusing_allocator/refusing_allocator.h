// The global operator new and delete of a program that links this library, which refuse memory when the program
// asks them to. Replacing them is the whole program's affair, so a program that links it holds only the cases that
// run out of memory.
#pragma once

namespace tarv::test {

enum class Refusal {
    kOnce,      // the refused allocation fails alone; every one after it is granted
    kEveryOne,  // the refused allocation and every one after it fail, until `grant_allocations`
};

/// Grants `granted` allocations more, and then refuses as `refusal` says. A refused allocation throws
/// `std::bad_alloc`, or gives null through the nothrow forms.
void refuse_allocations(long granted, Refusal refusal);

/// Grants every allocation from now on. Returns whether an allocation was refused since `refuse_allocations`.
bool grant_allocations();

}  // namespace tarv::test
