/*
 * Fills the shared explanation form from a constant holding the text, two picture functions and
 * the next step. The two concrete pages only choose their constant; the common class does the
 * rest, and Next goes to the step it stored.
 */
#include "ExplainPageImpl.h"

#include <wx/html/htmlwin.h>
#include <wx/statbmp.h>

#include "WizardPages.h"
#include "WizardPictures.h"

namespace {

// The pictures are given as functions, so no bitmap is created during static initialisation,
// before the toolkit is running.
const ExplanationContent kHandLearning = {
    "<html><body><p>Orbiscan algorithm needs to learn your hand. In this step algorithm will remove background and "
    "learn your hand. Learnt hand model will be used in subsequent step.</body></html>",
    HandCameraPicture, HandProcessedPicture, kLearnHandPage};

const ExplanationContent kObjectLearning = {
    "<html><body><p>In next step Orbiscan will learn the object. Algorithm will separate background and your hand in "
    "image from object.</body></html>",
    ObjectCameraPicture, ObjectProcessedPicture, kLearnObjectPage};

}  // namespace

// The base constructor has made the controls filled here. Only the next step is kept from the
// content, so the reference is not needed afterwards.
ExplainLearningPageImpl::ExplainLearningPageImpl(wxWindow* parent, const ExplanationContent& content)
    : ExplainPage(parent, wxID_ANY, wxDefaultPosition, wxSize(598, 384), wxTAB_TRAVERSAL), m_nextPage(content.nextPage) {
  m_text->SetPage(content.html);
  m_leftPicture->SetBitmap(content.cameraPicture());
  m_rightPicture->SetBitmap(content.processedPicture());
}

void ExplainLearningPageImpl::OnNextClick(wxCommandEvent&) { g_wizard->ShowPage(m_nextPage); }

void ExplainLearningPageImpl::OnCancelClick(wxCommandEvent&) { g_wizard->Close(); }

ExplainHandLearningPageImpl::ExplainHandLearningPageImpl(wxWindow* parent)
    : ExplainLearningPageImpl(parent, kHandLearning) {}

ExplainObjectLearningPageImpl::ExplainObjectLearningPageImpl(wxWindow* parent)
    : ExplainLearningPageImpl(parent, kObjectLearning) {}
