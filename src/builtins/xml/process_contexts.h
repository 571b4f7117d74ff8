#pragma once

#include "vm/process/process.h"
#include "xml/context.h"

namespace tarv::builtins {

/// Where the XML nodes that a process makes are kept.
struct ProcessXmlContexts : ProcessExtension {
    static constexpr CleanUp kCleanUp = CleanUp::kXml;

    explicit ProcessXmlContexts(const mir_process& process) : xml_context_owner(process.pid) {}
    ~ProcessXmlContexts() override {
        UnlinkContext(xml_current_context);
        DeleteContext(xml_own_context);
    }

    XmlContextLink xml_own_context = CreateContext();
    XmlContextLink xml_current_context = LinkContext(xml_own_context);  // which may be another process's
    int32_t xml_context_owner;                                          // the pid of that process
};

inline xml_context& current_xml_context(mir_process& process) {
    return *process.extension<ProcessXmlContexts>().xml_current_context;
}

}  // namespace tarv::builtins
