// A copy's plan: in parts or not, read ahead or not, and its memory.
#include "copy_plan.hpp"

#include "read_ahead.hpp"

namespace testdata::perturb {

CopyPlan plan_copy(std::int32_t d, std::uint64_t rows_bytes, const CopySettings& settings,
                   const std::optional<PartPlan>& parts) noexcept
{
    CopyPlan plan;
    plan.in_parts = parts && d > 0 && rows_bytes >= parts->from_bytes;
    plan.read_ahead =
        !settings.input_may_stall && (settings.read_ahead_from ? d >= *settings.read_ahead_from : read_ahead_pays(d));
    plan.memory = settings.read + settings.write + (plan.read_ahead ? ReadAhead::ring_bytes : 0);
    return plan;
}

} // namespace testdata::perturb
