// Compare operator codes: shared by the hash table and the symbol table below
// the datatypes and by every datatype's compare entry above them.
#pragma once

namespace tev {

enum CompareOp : int {
    CMP_EQUAL = 0, CMP_NOT_EQUAL, CMP_STRICT_EQUAL, CMP_LESSER, CMP_LESSER_EQUAL,
    CMP_GREATER, CMP_GREATER_EQUAL, CMP_SORT, CMP_CASE_SORT, CMP_SAME,
    CMP_EQUAL_10, CMP_EQUAL_11, CMP_FIND
};
constexpr int CMP_NOT_COMPARABLE = -2;

// The equalities: what a type that has no order still answers.
constexpr bool is_equality_op(int op) {
    return op == CMP_EQUAL || op == CMP_NOT_EQUAL || op == CMP_STRICT_EQUAL || op == CMP_EQUAL_10 ||
           op == CMP_EQUAL_11 || op == CMP_FIND;
}

// The equalities a value answers by its content: equal, not-equal, strict and
// find; the word-matching equalities (EQUAL_10, EQUAL_11) are the words' own.
constexpr bool is_value_equality_op(int op) {
    return op == CMP_EQUAL || op == CMP_NOT_EQUAL || op == CMP_STRICT_EQUAL || op == CMP_FIND;
}

// What a type with only an arbitrary order answers (none, unset, logic, the
// callables): equality, sameness and sorting, which needs some stable order,
// but neither lesser nor greater, nor the word-matching equalities.
constexpr bool is_unordered_op(int op) {
    return op == CMP_EQUAL || op == CMP_NOT_EQUAL || op == CMP_STRICT_EQUAL || op == CMP_SORT ||
           op == CMP_CASE_SORT || op == CMP_SAME || op == CMP_FIND;
}

}  // namespace tev
