delete DIR_ANSW
  from DIR_ANSW A inner join deleted D on A.FM_BILL_ID = D.FM_BILL_ID
 where A.MOTCONSU_RESP_ID is null
