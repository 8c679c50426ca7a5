(setq a (make-array 3 :initial-element 7)) (setf (aref a 1) "x") (aref a 1) (concatenate 'string "ab" (list #\c) nil)
(enum 'q 'r '('s 10)) (perm-space) (setq p (list 1 2)) (tmp-space) (gc) (select 2 (1 'one) (2 'two))
`(a ,(+ 1 2) (b ,p) . ,p) (eval '(+ 1 2)) (funcall 'car '(1)) (symbol-name 'abc) (* (cos 45) (sin 30) 2)
