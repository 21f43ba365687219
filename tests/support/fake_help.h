#pragma once
// A help engine that records every request.

#include <vector>

#include "platform/ui/help.h"
#include "tests/support/backend_scope.h"

namespace testsupport {

class RecordingHelp : public ui::HelpBackend {
public:
    std::vector<ui::HelpRequest> requests;
    bool answer = true;  // what each request reports

    bool request(const ui::HelpRequest& request) override
    {
        requests.push_back(request);
        return answer;
    }
};

using RecordingHelpScope = BackendScope<RecordingHelp, ui::HelpBackend, &ui::setHelpBackend>;

}  // namespace testsupport
