// The Fortran ABI of LAPACK (OpenBLAS's, or the reference): the prototypes
// of the routines this code base calls, and nothing else (no XERBLA; the
// vision library supplies its own). Shared by the platform stand-ins and the vision library, so
// neither reaches into the other for them.
//
// Every argument is passed by pointer; INTEGER is 32-bit; matrices are
// column-major with an explicit leading dimension. gfortran appends one hidden
// size_t length per CHARACTER argument, in argument order, after the visible
// arguments. INFO < 0 means the caller passed a bad argument (a bug), INFO > 0
// a numerical failure the caller must report.
#pragma once

#include <cstddef>

extern "C" {

// Singular value decomposition A = U S V^T.
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, std::size_t jobu_len,
             std::size_t jobvt_len);

// Householder QR A = Q R: the factorisation, and Q (or its leading columns)
// formed from the reflectors it leaves.
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda,
             const double* tau, double* work, const int* lwork, int* info);

// Solves A X = B by LU with partial pivoting.
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);

// Eigenvalues and (optionally) eigenvectors of a general matrix.
void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda,
            double* wr, double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr,
            double* work, const int* lwork, int* info, std::size_t jobvl_len,
            std::size_t jobvr_len);

// Minimum-norm least squares by SVD.
void dgelss_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
             const int* ldb, double* s, const double* rcond, int* rank, double* work,
             const int* lwork, int* info);

// Eigen-decomposition of a symmetric matrix.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
            double* w, double* work, const int* lwork, int* info, std::size_t jobz_len,
            std::size_t uplo_len);

// Eigen-decomposition of a symmetric matrix in packed storage.
void dspev_(const char* jobz, const char* uplo, const int* n, double* ap, double* w, double* z,
            const int* ldz, double* work, int* info, std::size_t jobz_len, std::size_t uplo_len);

// Cholesky factorisation of a symmetric positive-definite matrix, its inverse
// from the factor, solves with it and its reciprocal condition estimate.
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info,
             std::size_t uplo_len);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             double* b, const int* ldb, int* info, std::size_t uplo_len);
void dpocon_(const char* uplo, const int* n, const double* a, const int* lda,
             const double* anorm, double* rcond, double* work, int* iwork, int* info,
             std::size_t uplo_len);

// Bunch-Kaufman LDL^T factorisation of a symmetric indefinite matrix, solves
// with it and its reciprocal condition estimate.
void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* ipiv, double* work,
             const int* lwork, int* info, std::size_t uplo_len);
void dsytrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t uplo_len);
void dsycon_(const char* uplo, const int* n, const double* a, const int* lda, const int* ipiv,
             const double* anorm, double* rcond, double* work, int* iwork, int* info,
             std::size_t uplo_len);

// Estimates the 1-norm of a matrix by reverse communication: each return
// with KASE 1 or 2 asks for X := A X or A^T X, KASE 0 ends with EST.
void dlacn2_(const int* n, double* v, double* x, int* isgn, double* est, int* kase,
             int* isave);

// x := op(A)^-1 x for a triangular A (BLAS level 2).
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a,
            const int* lda, double* x, const int* incx, std::size_t uplo_len,
            std::size_t trans_len, std::size_t diag_len);

// C = alpha op(A) op(B) + beta C (BLAS level 3).
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc,
            std::size_t transa_len, std::size_t transb_len);

// Matrix norms ('1', 'I', 'F', 'M') of a general and a symmetric matrix.
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda,
               double* work, std::size_t norm_len);
double dlansy_(const char* norm, const char* uplo, const int* n, const double* a,
               const int* lda, double* work, std::size_t norm_len, std::size_t uplo_len);

}  // extern "C"
