// One person of the people index (or a placeholder for a part of it not loaded yet), as index cell data and
// as a wheel item. Its token: {"name": "person", "value": id, "displayValue": fullName} and, when the person
// has a picture, "imageDigest". It also offers the person's phone numbers and mail addresses.
#pragma once

#include <vector>

#include "model/IndexCellData.h"

namespace murvel {

class PeopleCellData : public IndexCellData {
    struct Private {};

public:
    static constexpr const char* Originator = "peopleView";

    PeopleCellData(Private, std::optional<base::Dictionary> data, std::optional<std::string> partition,
                   bool placeholder);
    static std::shared_ptr<PeopleCellData> PeopleCellDataPlaceholder(std::string partition);
    static std::shared_ptr<PeopleCellData> PeopleCellDataWithData(base::Dictionary personData);

    const std::optional<base::Dictionary>& personData() const { return data(); }
    void setPersonData(std::optional<base::Dictionary> personData) { setData(std::move(personData)); }
    // The digest noted at construction; imageDigest() reads the current entry instead.
    const std::optional<std::string>& constructionImageDigest() const { return imageDigest_; }

    // The entry's "phones" and "emails" (texts only).
    std::vector<std::string> phones() const override { return texts("phones"); }
    std::vector<std::string> emails() const override { return texts("emails"); }
    // The phone numbers without a leading "tel:", then the mail addresses.
    std::vector<std::string> personInfoArray() const;
    // personInfoArray joined with line feeds.
    std::string personInfo() const;

    gfx::Color defaultColor() const override;
    std::shared_ptr<gfx::Image> titleIcon() const override;
    bool respondsTo(Optional operation) const override;
    // `filter` without the people view's node, when it came from the people view and the preference is on.
    DentFilterPtr filterWithoutPeople(const DentFilterPtr& filter) const;

protected:
    std::string originator() const override { return Originator; }
    std::optional<base::Dictionary> tokenObject() const override;

private:
    std::vector<std::string> texts(std::string_view key) const;
    std::optional<std::string> imageDigest_;
};

}  // namespace murvel
