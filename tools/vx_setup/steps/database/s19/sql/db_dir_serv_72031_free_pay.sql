update dir_serv set free_pay = 0
  from dir_serv
 inner join patdirec on patdirec.patdirec_id = dir_serv.patdirec_id
 inner join pl_exam on pl_exam.pl_exam_id = patdirec.pl_exam_id
 inner join fm_serv on fm_serv.fm_serv_id = dir_serv.fm_serv_id
 where dir_serv.free_pay = 1
   and fm_serv.invoice_type = 'S'
   and pl_exam.fm_serv_id = dir_serv.fm_serv_id
