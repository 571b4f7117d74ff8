// The property-page plugin of the file manager: for the properties of one local program or library whose version
// block gives a page (version_page_contents.h), it adds the page "Zelto Properties". The metadata names the file
// types it is offered for; the file manager finds it in the folder kf5/propertiesdialog of its plugin path.

#include <KPluginFactory>
#include <KPropertiesDialog>

#include "env/system/language_resources.h"
#include "programs/skarvex/version_page.h"

namespace tarv::skarvex {
namespace {

/// The one file of the dialog's list, when it has exactly one and it is local.
std::optional<std::string> single_local_file(const KFileItemList& items) {
    if (items.count() != 1) return std::nullopt;
    const QString path = items.first().localPath();
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

class VersionPagePlugin : public KPropertiesDialogPlugin {
    Q_OBJECT
public:
    /// The file manager makes the plugin with its properties dialog as the parent.
    VersionPagePlugin(QObject* parent, const QVariantList&)
        : KPropertiesDialogPlugin(qobject_cast<KPropertiesDialog*>(parent)) {
        const std::optional<std::string> file = single_local_file(properties->items());
        if (!file) return;
        std::optional<VersionPageContents> contents =
            VersionPageContents::read(*file, static_cast<uint16_t>(wrt_user_language()));
        if (!contents) return;
        properties->addPage(new VersionPage(std::move(*contents)), VersionPage::kTitle);
    }
};

K_PLUGIN_CLASS_WITH_JSON(VersionPagePlugin, "skarvex.json")

}  // namespace tarv::skarvex

#include "programs/skarvex/plugin.moc"
