(perm-space) (setq keep (list (tmp-space) (list 1 2))) (gc) keep
(setq holder (list 0)) (setf (car holder) (list 1 2)) (nconc holder (list 3)) holder
(perm-space) (setq arr (make-array 2)) (tmp-space) (setf (aref arr 0) (list "x" #\y)) (gc) (aref arr 0)
(defun twice (x) (list x x)) (perm-space) (setq p (cons (tmp-space) (twice (list 4)))) (let ((p 'a)) (gc)) p
(perm-space) (defun f (l) (setq g (cons l g))) (tmp-space) (f (list 5)) (f "six") (gc) g
