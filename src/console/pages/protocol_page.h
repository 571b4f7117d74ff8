// console/pages/protocol_page.h
#pragma once

#include "console/pages/property_page.h"
#include "console/service_node.h"
#include "ipc/login_parameters.h"

namespace tarv::console {

/// "Protocol Configuration": which protocols the login daemon takes, its port and the size of its sessions' desktop.
/// Its Apply applies the whole sheet, the account page's change with it, and writes the settings once the user has
/// confirmed the restart. The numbers are read in any base, as the C library reads them, and not checked.
class ProtocolPage final : public PropertyPage {
public:
    /// Reads the settings as they are now.
    ProtocolPage(NotifyHandle handle, ServiceNode& node, TarvManSnapIn& snap_in);

    void on_control(int32_t control, ControlEvent event) override;
    bool on_apply() override;
    intptr_t on_query_siblings(intptr_t code, void* data) override;

    /// Whether the dialog differs from the settings read.
    bool has_changed();
    const TarvLoginParameters& stored() const { return stored_; }

    static constexpr int32_t kRexec = 1017, kTarvLogin = 1023, kSspi = 253, kPort = 1006, kDesktopSize = 257;
    static constexpr int32_t kRexecPort = 512;

protected:
    void on_init_dialog() override;

private:
    /// The dialog's values into `edited_`.
    void read_dialog();
    void write_dialog();
    /// The port that a click on the switch `control` puts in the field; nothing where the typed one stays.
    std::optional<int32_t> port_after_switch(int32_t control) const;

    ServiceNode& node_;
    TarvManSnapIn& snap_in_;
    TarvLoginParameters stored_{};
    TarvLoginParameters edited_{};
};

/// The port that the login daemon listens on when rexec is off and none is configured: the library's, else the
/// services database's "TarvLogin" port, else 7150.
int default_daemon_port();

}  // namespace tarv::console
