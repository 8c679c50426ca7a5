(setq l (list 1 2 #\a "s")) (nconc l (list 3)) (setf (car l) 5) (length l) (nth 2 l) (assoc 2 (list (cons 1 2) (cons 2 3)))
(let ((a 1) (b (list a))) (setq a (+ a 1)) (cons a b)) (pairlis '(a b) '(1 2))
