(perm-space)
