# Tests of the operator and service menus, maintenance dialog, information tables.
