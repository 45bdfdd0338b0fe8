select @BillID=FM_BILL_ID from deleted

delete from DIR_ANSW where (DIR_ANSW.FM_BILL_ID is null or DIR_ANSW.FM_BILL_ID=@BillID) and DIR_ANSW.MOTCONSU_RESP_ID is null
