/*
 * Builds the view cube for a requested kind of volume and manages the marks set on the
 * reconstruction. SetContrast and SetBrightness store values that CreateViewCube hands to the cube
 * it builds, so they have to be called before it. Tree marks pass through MarkableList, and while
 * that gives null they are refused with 10001. Orientation marks sit in a list of their own and
 * need no tree.
 */
#include "pipeline/reconstruction.h"

#include <iostream>

#include "tree/mark.h"
#include "tree/multi_compartment_list.h"
#include "volume/view_cube.h"

namespace {

struct ViewKind {
  KindOfCubes source;
  TypeOfCreation creation;
  const char* message;
};

// Kinds 9 to 14; the texts are the ones front ends know, slab and source
// names included.
const ViewKind kViews[] = {
    {PREPROCESSED, VIEW_MAX_INTENSITY_5,
     "reconstrcution::created view cube: maxint5, preprocessed"},
    {PREPROCESSED, VIEW_MAX_INTENSITY_10,
     "reconstrcution::created view cube: maxint5, preprocessed"},
    {ORIGINCUBE, VIEW_MAX_INTENSITY_5, "reconstrcution::created view cube: maxint5, Origin"},
    {ORIGINCUBE, VIEW_MAX_INTENSITY_10, "reconstrcution::created view cube: maxint5, Origin"},
    {COMPPLOT, VIEW_MAX_INTENSITY_5, "reconstrcution::created view cube: maxint5, Origin"},
    {COMPPLOT, VIEW_MAX_INTENSITY_10, "reconstrcution::created view cube: maxint5, Origin"},
};

}  // namespace

ViewCube* Reconstruction::CreateViewCube(KindOfCubes kind) {
  std::cout << "reconstruction::asked to create new view cube:" << std::endl;
  const int k = static_cast<int>(kind);
  ViewKind view{kind, VIEW_LINEAR, "reconstrcution::created view cube: linear, base"};
  // Kinds outside 9 to 14 show their own cube linearly. Kind 11 picks kViews[2], so ORIGINCUBE
  // with VIEW_MAX_INTENSITY_5; the row order must follow the kind numbers.
  if (k >= 9 && k <= 14) view = kViews[k - 9];
  DataCube* source = GetCube(view.source);
  // Without a source the previous view cube stays in place and is what the caller gets.
  if (source == nullptr) return viewCube;
  // Deletes only a cube flagged as owned; pointers to it from earlier calls are invalid
  // afterwards.
  if (viewCubeOwned == 1) delete viewCube;
  viewCube = new ViewCube(source, view.creation, contrast, brightness);
  viewCubeOwned = 1;
  std::cout << view.message << std::endl;
  return viewCube;
}

int Reconstruction::SetContrast(int value) {
  contrast = value;
  std::cout << "Set contrast to:" << value << '\n';
  return 0;
}

int Reconstruction::SetBrightness(int value) {
  brightness = value;
  std::cout << "Set brightness to:" << value << '\n';
  return 0;
}

// A bypassed tree stage reaches state 8 without a compartment list, and a
// clean-up frees it: the state alone does not promise one.
MultiCompartmentList* Reconstruction::MarkableList() {
  if (state < 8 || multiCompartmentList == nullptr || multiCompartmentList->Finest() == nullptr)
    return nullptr;
  return multiCompartmentList;
}

std::list<Mark*>* Reconstruction::GetMarkList() {
  MultiCompartmentList* list = MarkableList();
  if (list == nullptr) {
    lastError = 10001;
    return nullptr;
  }
  // Allocated anew on each call and not kept here, so the caller has to delete the list.
  std::list<Mark*>* marks = new std::list<Mark*>();
  list->createMarkList(*marks);
  return marks;
}

int Reconstruction::AddMark(Mark& mark) {
  MultiCompartmentList* list = MarkableList();
  return list == nullptr ? 10001 : list->AddMark(mark);
}

int Reconstruction::DeleteMark(int compartmentId) {
  MultiCompartmentList* list = MarkableList();
  return list == nullptr ? 10001 : list->DeleteMark(compartmentId);
}

int Reconstruction::AddOrientationMark(Mark& mark) {
  mark.compartmentId = mark.id;
  // Only the address is stored, so the mark must outlive its entry. Newest goes first: of two
  // marks with equal ids, RemoveOrientationMark takes out the one added last.
  orientationMarks.push_front(&mark);
  return 0;
}

int Reconstruction::RemoveOrientationMark(int id) {
  for (auto it = orientationMarks.begin(); it != orientationMarks.end(); ++it)
    if ((*it)->id == id) {
      orientationMarks.erase(it);
      return 0;
    }
  return 1;
}
