// SPDX-License-Identifier: MIT
#pragma once

// The sync's passwords in the desktop's secret store (the Secret Service, through
// libsecret): one item per server and user, in the default collection. Nothing of it is
// written anywhere else. Blocking calls: used from the sync's worker thread.

#include "fokusari/core/sync_service.hpp"

namespace fokusari::platform {

class SecretCredentialStore final : public core::CredentialStore {
public:
    std::expected<void, std::string> save(
        const core::SyncAccount& account, const std::string& password) override;
    std::expected<std::optional<std::string>, std::string> find(
        const core::SyncAccount& account) override;
    std::expected<void, std::string> forget(const core::SyncAccount& account) override;
};

} // namespace fokusari::platform
