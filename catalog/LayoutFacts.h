#pragma once

#include <QString>
#include <cstdint>

// The layout that shows a photo on a template page, as the "Template" codes of
// the page's property texts name it: the page being drawn, the number of pages
// and the master template. A layout drawn for output answers for its own page.
class LayoutFacts {
public:
    enum class MasterFact { Name, Category, Creator, Copyright, Description };

    virtual ~LayoutFacts() = default;

    // Counted from 0.
    virtual int32_t currentPageNum() = 0;
    virtual int32_t pageCount() = 0;
    // The empty text without a master.
    virtual QString masterTemplateFact(MasterFact fact) = 0;
};
