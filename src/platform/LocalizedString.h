#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// The English key is the English text.
std::string localizedString(std::string_view key);

// Localizes the key, then fills %@, %d, %i, %u, %ld, %lld, %lu, %llu in order with the given
// texts; %% is a percent sign. A placeholder without a matching argument becomes empty text; an
// unknown sequence is kept as it stands.
std::string localizedFormat(std::string_view key, const std::vector<std::string>& args);

}  // namespace cobblemere
