#pragma once

#include <utility>

#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "app/user_interface.h"
#include "fake_gateway.h"
#include "itemapi/credential_pool.h"
#include "itemlist/item_list.h"
#include "package/run_controller.h"
#include "support/temp_dir.h"
#include "text/local_clock.h"

namespace quillet::testing {

// What a run of the package library works on, over a fake gateway: the run state, the list, the
// log, the settings of a fresh home (loaded), the credential pool and a folder for the package.
class PackageFixture {
protected:
    explicit PackageFixture(app::OperationLog::Clock clock = text::readLocalClock) : log_(std::move(clock)) {
        settings_.loadSettings();
    }

    package::RunServices services(app::UserInterface& ui) {
        return package::RunServices{state_, list_, log_, settings_, pool_, gateway_.endpoints(), ui};
    }

    TempDir folder_;
    TempDir home_;
    FakeGateway gateway_;
    app::RunState state_;
    itemlist::ItemList list_;
    app::OperationLog log_;
    app::Settings settings_{app::Settings::settingsFilePath(home_.path().string())};
    itemapi::CredentialPool pool_;
};

}  // namespace quillet::testing
