// console/pages/page_makers.h
#pragma once

/// Plugs the property pages into the nodes' sheets (console/sheets.h); the module does it when it starts.
namespace tarv::console {

void install_page_makers();
void remove_page_makers();

}  // namespace tarv::console
