#pragma once
// The profile wizard ("Profile Maker Wizard"): the customer, printer, ink and media
// details of a custom-profile request, page by page, with the required fields checked on
// the last page. The lists and the customer's details are remembered in profilewiz.ini
// [InkSets] between runs.

#include <filesystem>
#include <string>
#include <string_view>

#include "charts/profile_request.h"
#include "platform/ui.h"
#include "platform/ui/form.h"

namespace quendra::profiles {

inline constexpr std::string_view kWizardIni = "profilewiz.ini";
inline constexpr std::string_view kWizardSection = "InkSets";

class Tfprofilewizard : public platform::ui::Form {
public:
    // ini: the file of the remembered entries (read now, written on OK).
    Tfprofilewizard(const charts::ProfileRequest& request, std::filesystem::path ini);

    const charts::ProfileRequest& request() const { return request_; }

    // Event handlers.
    void BackClick();
    void NextClick();
    void ResolutionClick(std::string_view resolution);
    void OKClick();

    // Copies the fields into the record and writes the summary; true when complete.
    bool collectDetails();

private:
    void pageChanged();
    void restoreEntries();
    void saveEntries() const;
    charts::ProfileRequest request_;
    std::filesystem::path ini_;
};

// Runs the wizard on a copy of the record; on OK the record holds the edited fields.
bool runProfileWizard(platform::Ui& ui, charts::ProfileRequest& request, const std::filesystem::path& ini);

}  // namespace quendra::profiles
