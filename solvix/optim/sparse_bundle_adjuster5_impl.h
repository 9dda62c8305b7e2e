// Every member definition of sparse_bundle_adjuster5, for the files that
// instantiate it for a camera model; each part holds one concern.
#pragma once

#include "solvix/optim/sba_driver.h"
#include "solvix/optim/sba_evaluation.h"
#include "solvix/optim/sba_layout.h"
#include "solvix/optim/sba_normal_equations.h"
#include "solvix/optim/sba_reduced_pattern.h"
#include "solvix/optim/sba_schur_step.h"
