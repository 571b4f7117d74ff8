#pragma once

/// Marks what a shared library offers; everything else in it is hidden.
#define TARV_EXPORT [[gnu::visibility("default")]]
