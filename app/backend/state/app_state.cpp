#include "app/backend/state/app_state.h"

#include <algorithm>

namespace app {

uint32_t next_cov_process_id() {
    static std::atomic<uint32_t> next{1};
    return next.fetch_add(1);
}

void remove_cov_subscription(std::vector<CovSubscriptionInfo>& list, const std::string& object_type,
                             uint32_t object_instance) {
    std::erase_if(list, [&](const CovSubscriptionInfo& s) {
        return s.object_type == object_type && s.object_instance == object_instance;
    });
}

}  // namespace app
