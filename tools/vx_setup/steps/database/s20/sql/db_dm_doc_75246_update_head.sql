@DocId int, 
@DocTypeId int 
