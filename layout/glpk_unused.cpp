// igraph's archive keeps its exact feedback arc set, an integer program that
// GLPK solves, in the object of the approximate one vq calls. vq never asks
// for the exact one, so it does not load GLPK and the six libraries GLPK
// needs at each start: these stand in for the functions that object names.
// A newer igraph that names another one fails vq's link, not a layout.
#include <cstdlib>

#define VQ_NEVER_CALLED(name) \
    extern "C" void name() { std::abort(); }

VQ_NEVER_CALLED(glp_add_cols)
VQ_NEVER_CALLED(glp_add_rows)
VQ_NEVER_CALLED(glp_at_error)
VQ_NEVER_CALLED(glp_create_prob)
VQ_NEVER_CALLED(glp_delete_prob)
VQ_NEVER_CALLED(glp_error_)
VQ_NEVER_CALLED(glp_error_hook)
VQ_NEVER_CALLED(glp_free_env)
VQ_NEVER_CALLED(glp_get_obj_coef)
VQ_NEVER_CALLED(glp_init_iocp)
VQ_NEVER_CALLED(glp_intopt)
VQ_NEVER_CALLED(glp_ios_terminate)
VQ_NEVER_CALLED(glp_mip_col_val)
VQ_NEVER_CALLED(glp_set_col_kind)
VQ_NEVER_CALLED(glp_set_mat_row)
VQ_NEVER_CALLED(glp_set_obj_coef)
VQ_NEVER_CALLED(glp_set_obj_dir)
VQ_NEVER_CALLED(glp_set_row_bnds)
VQ_NEVER_CALLED(glp_term_hook)

#undef VQ_NEVER_CALLED
