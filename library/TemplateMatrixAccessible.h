#pragma once

class TemplateButtonMatrix;

// What a screen reader finds in a template grid: a list of templates (named
// so unless the grid is given a name of its own), with one item for each
// template's cell, named by the template and selected as a click selects it.
namespace TemplateMatrixAccessible {

// Makes the grids answer so; once is enough, more calls change nothing.
void install();

// The grid's cells changed: the items a screen reader holds are renewed.
void cellsChanged(TemplateButtonMatrix* matrix);

} // namespace TemplateMatrixAccessible
