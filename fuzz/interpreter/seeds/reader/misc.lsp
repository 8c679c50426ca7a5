(a . b) ; comment
/* nested /* c */ */ 12abc -7 (if x (progn a) (progn b))