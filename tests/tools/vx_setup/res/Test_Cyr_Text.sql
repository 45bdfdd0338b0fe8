select 1 -- Проверка 
GO
